#pragma once

#include <QString>

struct xcb_connection_t;

// A client that holds an X server (GrabServer) while it lives, or until release(): the server
// serves no other client meanwhile, as one slow to answer or held by another program. A client
// sending a request waits, and one that waits for an answer waits until the release.
class HeldXServer {
public:
    // `display` as DISPLAY gives it (":3"); held once the constructor returns.
    explicit HeldXServer(const QString& display);
    ~HeldXServer();
    HeldXServer(const HeldXServer&) = delete;
    HeldXServer& operator=(const HeldXServer&) = delete;

    bool isHeld() const { return held_; }
    // The other clients are served again, their waiting requests first.
    void release();

private:
    xcb_connection_t* connection_ = nullptr;
    bool held_ = false;
};
