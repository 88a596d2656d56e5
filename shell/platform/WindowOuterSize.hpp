// The outer size of one window (frame included) in twips, as the closing
// animation reads and sets it. Says nothing about position or visibility.
#pragma once

namespace glypher::shell {

class WindowOuterSize {
public:
    virtual ~WindowOuterSize() = default;
    // The size the window has now, frame included, in twips.
    virtual float Height() = 0;
    virtual float Width() = 0;
    // Asks for a new outer size; the window may keep another one.
    virtual void SetHeight(float twips) = 0;
    virtual void SetWidth(float twips) = 0;
};

} // namespace glypher::shell
