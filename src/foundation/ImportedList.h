#pragma once

#include "foundation/ListRecords.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The rows an import brings to one list, read while the import is being committed: the reader
// takes them from the import itself rather than waiting for the commit, and each block of their
// records that both the commit and the reader are done with is let go, so that a long list (an
// earlier liked list: some 50 MB of records, 75 MiB once decoded) is never held whole beside what
// is made of it. The commit reports on its worker, one reader reads on another.
class ImportedList {
public:
    // `rows` are kept by `owner` while this lives.
    ImportedList(std::shared_ptr<const void> owner, const ListRecords& rows);

    // The commit's side: the first `count` rows are written, and are never read by it again; no
    // more will be, whether committed or not.
    void written(qsizetype count);
    void ended();

    // The reader's side, once: the rows in slices of about `sliceBytes` of records (half a
    // megabyte at most), each [begin, end) of rows() within one block, whose text the slice
    // holds by block(). A slice is handed on once the commit has written the rows before it; the
    // blocks before it are let go once the commit is past them too.
    void read(qsizetype sliceBytes, const std::function<void(qsizetype begin, qsizetype end)>& slice);
    const ListRecords& rows() const { return rows_; }

private:
    // Notes how far one side came (in rows; the whole list once it is done with it), and lets go
    // of the blocks wholly behind both.
    void passed(qsizetype& side, qsizetype rows);

    std::shared_ptr<const void> owner_;
    const ListRecords& rows_;
    std::mutex mutex_;
    std::condition_variable committing_;
    qsizetype written_ = 0;
    bool ended_ = false;
    qsizetype read_ = 0;
};
