// The texts every typist is given: the tool's own results (waves, smileys,
// drawings, letter translators) and texts that stress a typist's ways to
// reach characters: off the layout, beyond Latin-1 (emoji, combining marks,
// right-to-left), more distinct characters than one keymap holds, pasted
// runs far apart.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace glypher::shell::test {

// Named texts, in a fixed order (fixed seeds).
QList<std::pair<QByteArray, QString>> InjectedTexts();

// A long text, all of it off the US layout and much of it off the French one.
QString LongOffLayoutText(int length);

// Thousands of characters of the layout, typed for seconds, every other one
// with Shift held.
QString LongMixedText();

} // namespace glypher::shell::test
