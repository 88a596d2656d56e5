#include "platform/x11/KeystrokePlan.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace glypher::shell::x11 {

std::optional<Keysym> KeysymForCodePoint(char32_t c)
{
    if (c == U'\t')
        return KeysymTab;
    if (c == U'\n' || c == U'\r')
        return KeysymReturn;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return std::nullopt;
    if (c >= 0xd800 && c <= 0xdfff)
        return std::nullopt;
    if (c > 0x10ffff)
        return std::nullopt;
    // Latin-1 keysyms are their code points; the rest use the Unicode range.
    if (c <= 0xff)
        return static_cast<Keysym>(c);
    return 0x01000000u + static_cast<Keysym>(c);
}

std::optional<Keysym> LowerCaseOf(Keysym sym)
{
    KeySym lower = 0;
    KeySym upper = 0;
    XConvertCase(sym, &lower, &upper);
    if (lower == sym || lower == NoSymbol)
        return std::nullopt;
    return static_cast<Keysym>(lower);
}

namespace {

// Fills the spare keycodes of one mapping change.
class BatchBuilder {
public:
    BatchBuilder(const KeyboardSnapshot& keyboard, Batch& batch)
        : keyboard_(keyboard), batch_(batch)
    {
    }

    std::optional<Stroke> Find(Keysym sym) const
    {
        const auto it = placed_.find(sym);
        if (it == placed_.end())
            return std::nullopt;
        return it->second;
    }

    // False when this batch has no room left for sym.
    bool Place(Keysym sym)
    {
        const std::optional<Keysym> lower = keyboard_.hasShift ? LowerCaseOf(sym) : std::nullopt;
        if (lower) {
            // A capital bound alone would be read as its lower case: give it
            // its lower case on level 1 and type it with Shift.
            if (!HasFreeKeycode())
                return false;
            const unsigned code = TakeKeycode();
            batch_.bindings.push_back(Binding {code, *lower, sym});
            placed_.emplace(*lower, Stroke {code, NoModifier});
            placed_[sym] = Stroke {code, ShiftModifier};
            return true;
        }
        if (halfFilled_) {
            Binding& binding = batch_.bindings[*halfFilled_];
            binding.level2 = sym;
            placed_[sym] = Stroke {binding.keycode, ShiftModifier};
            halfFilled_.reset();
            return true;
        }
        if (!HasFreeKeycode())
            return false;
        const unsigned code = TakeKeycode();
        batch_.bindings.push_back(Binding {code, sym, 0});
        placed_[sym] = Stroke {code, NoModifier};
        if (keyboard_.hasShift)
            halfFilled_ = batch_.bindings.size() - 1;
        return true;
    }

private:
    bool HasFreeKeycode() const { return nextSpare_ < keyboard_.spareKeycodes.size(); }
    unsigned TakeKeycode() { return keyboard_.spareKeycodes[nextSpare_++]; }

    const KeyboardSnapshot& keyboard_;
    Batch& batch_;
    std::map<Keysym, Stroke> placed_;
    std::size_t nextSpare_ = 0;
    std::optional<std::size_t> halfFilled_;
};

} // namespace

std::optional<std::vector<Batch>> PlanKeystrokes(const std::vector<Keysym>& syms, const KeyboardSnapshot& keyboard)
{
    std::vector<Batch> batches;
    if (syms.empty())
        return batches;
    batches.emplace_back();
    std::optional<BatchBuilder> builder(std::in_place, keyboard, batches.back());
    for (const Keysym sym : syms) {
        if (const auto it = keyboard.reachable.find(sym); it != keyboard.reachable.end()) {
            batches.back().strokes.push_back(it->second);
            continue;
        }
        std::optional<Stroke> stroke = builder->Find(sym);
        if (!stroke) {
            if (keyboard.spareKeycodes.empty())
                return std::nullopt;
            if (!builder->Place(sym)) {
                batches.emplace_back();
                builder.emplace(keyboard, batches.back());
                builder->Place(sym);
            }
            stroke = builder->Find(sym);
        }
        batches.back().strokes.push_back(*stroke);
    }
    return batches;
}

} // namespace glypher::shell::x11
