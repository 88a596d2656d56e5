// The desktop clipboard through Qt (on X11 the CLIPBOARD selection, served
// by Qt's event loop while this process owns it).
#pragma once

#include "platform/Clipboard.hpp"

namespace glypher::shell {

class QtClipboard final : public Clipboard {
public:
    bool SetText(const QString& text) override;
};

} // namespace glypher::shell
