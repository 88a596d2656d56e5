// Every sentence the tool says to the user about the desktop, about a text
// it cannot take and about its command line, in French, translatable: the
// platform reports problems as values, these put them into words.
#pragma once

#include <QString>

#include "platform/Clipboard.hpp"
#include "platform/Desktop.hpp"
#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

// Why Injecter cannot type on this desktop; empty when it can.
QString DescribeTyping(TypingAvailability availability);
// What went wrong while it typed; empty when nothing did.
QString DescribeTyping(const TypingReport& report);
inline QString DescribeTyping(TypingEnd end) { return DescribeTyping(TypingReport {end, 0, 0}); }

// Why a paste or a key left a box as it was: the box would go past `maxLength` characters.
QString DescribeTooLongForBox(int maxLength);

// One line for the terminal when the windows cannot open at all.
QString DescribeDesktop(DesktopProblem problem);

// What `glypher --help` says the program does.
QString DescribeProgram();
// One line for the terminal: the program takes no arguments of its own.
QString DescribeUnexpectedArgument(const QString& argument);

} // namespace glypher::shell
