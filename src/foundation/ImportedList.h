#pragma once

#include "foundation/RowsInText.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The rows an import brings to one list, read while the import is being committed: the reader
// takes them from the import itself rather than waiting for the commit, and the list's text that
// both the commit and the reader are done with goes back to the system, so that a long list (an
// earlier liked list: some 50 MB of text, 75 MiB once decoded) is never held whole beside what
// is made of it. The commit reports on its worker, one reader reads on another.
class ImportedList {
public:
    // `rows` are kept by `owner` while this lives.
    ImportedList(std::shared_ptr<const void> owner, const RowsInText& rows);

    // The commit's side: the first `count` rows are written, and are never written again (their
    // text may be gone); no more will be, whether committed or not.
    void written(qsizetype count);
    void ended();

    // The reader's side, once: the rows in slices of about `sliceBytes` of text (half a megabyte
    // at most), each [begin, end) of rows(), read where they lie in their text (nothing is
    // copied). A slice is handed on once the commit has written the rows before it, and is done
    // with by the time `slice` returns for the next one: then its text goes back; the last one's
    // stays while this lives.
    void read(qsizetype sliceBytes, const std::function<void(qsizetype begin, qsizetype end)>& slice);
    const RowsInText& rows() const { return rows_; }

private:
    // Notes how far one side came (in rows; the whole list once it is done with it), and gives
    // back the pages of the text wholly behind both.
    void passed(qsizetype& side, qsizetype rows);

    std::shared_ptr<const void> owner_;
    const RowsInText& rows_;
    // Only a text no one else holds is given back.
    const bool own_;
    std::mutex mutex_;
    std::condition_variable committing_;
    qsizetype written_ = 0;
    bool ended_ = false;
    qsizetype read_ = 0;
    const char* givenBackTo_;
};
