#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// Holds the global worker pool (QtConcurrent's) busy for its lifetime, or until release(): work
// handed to it waits meanwhile, so a test can see that the GUI thread did not do that work itself.
class HeldWorkerPool {
public:
    HeldWorkerPool() : pool_(*QThreadPool::globalInstance()), previousMax_(pool_.maxThreadCount())
    {
        pool_.setMaxThreadCount(1);
        // The gate outlives this holder: on a busy machine the pool may start the wait only
        // after the test is over, and it must then pass at once, not wait on freed memory.
        pool_.start([gate = gate_] { gate->acquire(); });
    }
    ~HeldWorkerPool()
    {
        release();
        pool_.setMaxThreadCount(previousMax_);
    }
    HeldWorkerPool(const HeldWorkerPool&) = delete;
    HeldWorkerPool& operator=(const HeldWorkerPool&) = delete;

    void release()
    {
        if (released_)
            return;
        released_ = true;
        gate_->release();
    }

private:
    QThreadPool& pool_;
    const int previousMax_;
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};
