#pragma once

#include <array>
#include <cstddef>

// A box layout that remembers its heights for the last three widths it was asked about. A
// scroll area asks the layout of what it shows for its height at two widths in each pass (its
// size hint's and its viewport's), a row is asked at its own hint's width too, and a box layout
// remembers one: in a long column every pass would measure every row again. It relies on what
// QBoxLayout's own remembered height relies on: every change below the layout reaches
// invalidate().
template <class BoxLayout> class RememberingLayout : public BoxLayout
{
public:
    using BoxLayout::BoxLayout;

    int heightForWidth(int width) const override { return heights(width).height; }
    int minimumHeightForWidth(int width) const override { return heights(width).minimum; }
    void invalidate() override
    {
        for (Heights &known : remembered)
            known.width = -1;
        BoxLayout::invalidate();
    }

private:
    struct Heights
    {
        int width = -1;
        int height = -1;
        int minimum = -1;
    };

    const Heights &heights(int width) const
    {
        for (const Heights &known : remembered) {
            if (known.width == width)
                return known;
        }
        Heights &slot = remembered[next];
        next = (next + 1) % remembered.size();
        slot.width = width;
        slot.height = BoxLayout::heightForWidth(width);
        // QBoxLayout asks heightForWidth() for the same width first, which the slot answers.
        slot.minimum = BoxLayout::minimumHeightForWidth(width);
        return slot;
    }

    mutable std::array<Heights, 3> remembered;
    mutable std::size_t next = 0;
};
