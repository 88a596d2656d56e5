// A clipboard for tests: remembers every text it was given; can refuse; says
// what it was asked to keep at the end.
#pragma once

#include <QStringList>

#include "platform/Clipboard.hpp"

namespace glypher::shell {

class RecordingClipboard final : public Clipboard {
public:
    bool SetText(const QString& text) override
    {
        if (refuse)
            return false;
        texts.append(text);
        return true;
    }

    KeepOutcome KeepAfterExit() override
    {
        ++keepRequests;
        return texts.isEmpty() ? KeepOutcome::NothingToKeep : keepOutcome;
    }

    long long MaxKeptBytes() const override { return maxKeptBytes; }

    QStringList texts;
    bool refuse = false;
    long long maxKeptBytes = -1;
    int keepRequests = 0;
    KeepOutcome keepOutcome = KeepOutcome::Kept;
};

} // namespace glypher::shell
