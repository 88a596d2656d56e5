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

// Fills the spare keycodes of one mapping change. A spare holds one pair of
// levels (1 and 2, Shift), or two pairs when AltGr gives levels 3 and 4.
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
            // its lower case on the level below and type it with Shift.
            const std::optional<Slot> pair = TakeFreePair();
            if (!pair)
                return false;
            Put(*pair, *lower);
            Put(Slot {pair->binding, pair->level + 1}, sym);
            return true;
        }
        if (halfFilled_) {
            Put(*halfFilled_, sym);
            halfFilled_.reset();
            return true;
        }
        const std::optional<Slot> pair = TakeFreePair();
        if (!pair)
            return false;
        Put(*pair, sym);
        if (keyboard_.hasShift)
            halfFilled_ = Slot {pair->binding, pair->level + 1};
        return true;
    }

private:
    struct Slot {
        std::size_t binding; // index into batch_.bindings
        int level; // 0 to 3
    };

    // Levels 1-2 of every spare first (no AltGr to press), then levels 3-4.
    std::optional<Slot> TakeFreePair()
    {
        if (nextSpare_ < keyboard_.spareKeycodes.size()) {
            batch_.bindings.push_back(Binding {keyboard_.spareKeycodes[nextSpare_++], 0, 0});
            return Slot {batch_.bindings.size() - 1, 0};
        }
        if (!keyboard_.hasShift || !keyboard_.hasFourLevels || nextUpperPair_ >= batch_.bindings.size())
            return std::nullopt;
        return Slot {nextUpperPair_++, 2};
    }

    void Put(Slot slot, Keysym sym)
    {
        Binding& binding = batch_.bindings[slot.binding];
        Keysym* levels[] = {&binding.level1, &binding.level2, &binding.level3, &binding.level4};
        *levels[slot.level] = sym;
        constexpr unsigned modifiers[] = {NoModifier, ShiftModifier, Level3Modifier, ShiftModifier | Level3Modifier};
        placed_.emplace(sym, Stroke {binding.keycode, modifiers[slot.level]});
    }

    const KeyboardSnapshot& keyboard_;
    Batch& batch_;
    std::map<Keysym, Stroke> placed_;
    std::size_t nextSpare_ = 0;
    std::optional<Slot> halfFilled_;
    std::size_t nextUpperPair_ = 0; // the next binding whose levels 3-4 are free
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
