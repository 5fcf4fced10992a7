#pragma once
// Owners for the full-text library's handles that are closed before they
// are deleted (readers, searchers, inputs): every path closes them, a
// thrown error included. For the answer library's CLucene files only.
#include "answer/AnswerLogging.h"

#include <CLucene.h>

#include <memory>

namespace sabeli {

struct CloseAndDelete {
    template <typename Handle>
    void operator()(Handle *handle) const {
        try {
            handle->close();
        } catch (CLuceneError &e) {
            // Nothing was being written: the handle is let go all the same.
            qCWarning(lcAnswer) << "closing an index handle failed:" << e.what();
        }
        _CLDELETE(handle);
    }
};

template <typename Handle>
using ClosingHandle = std::unique_ptr<Handle, CloseAndDelete>;

} // namespace sabeli
