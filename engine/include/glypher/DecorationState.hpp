// The one record of the main window's values, and the rule that every
// assignment of the left ornament recomposes the result. Knows nothing of
// windows: a front end shows these fields and writes the user's edits back.
#pragma once

#include "glypher/Text.hpp"

namespace glypher {

class DecorationState {
public:
    const Text& Message() const { return message_; }
    const Text& Result() const { return result_; }
    const Text& LeftOrnament() const { return leftOrnament_; }
    const Text& RightOrnament() const { return rightOrnament_; }
    const Text& RepeatCount() const { return repeatCount_; }
    bool CwcMode() const { return cwcMode_; }

    void SetMessage(Text message) { message_ = std::move(message); }
    void SetResult(Text result) { result_ = std::move(result); }
    // Every assignment counts as a change, also of the text already held,
    // and runs OrnamentChanged before returning.
    void SetLeftOrnament(Text ornament);
    void SetRightOrnament(Text ornament) { rightOrnament_ = std::move(ornament); }
    void SetRepeatCount(Text count) { repeatCount_ = std::move(count); }
    void SetCwcMode(bool ticked) { cwcMode_ = ticked; }

    // Result = left, a space, Message, a space, right.
    void Compose(TextView left, TextView right);

private:
    // The partner of a recognised wave goes to RightOrnament, then Result is recomposed.
    void OrnamentChanged();

    Text message_;
    Text result_;
    Text leftOrnament_ = U"Text3";
    Text rightOrnament_ = U"Text4";
    Text repeatCount_ = U"1";
    bool cwcMode_ = false;
};

} // namespace glypher
