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

    QStringList texts;
    bool refuse = false;
    int keepRequests = 0;
    KeepOutcome keepOutcome = KeepOutcome::Kept;
};

} // namespace glypher::shell
