// A clipboard for tests: remembers every text it was given; can refuse.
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

    QStringList texts;
    bool refuse = false;
};

} // namespace glypher::shell
