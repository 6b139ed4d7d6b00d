// The GSUB work budgets (font_budget.h) where the vertical substitution spends them: a GSUB table
// built here, the test font's face for its glyph count, and the vertical form's lookups set by
// hand, so that the work one character costs is known to the unit.
#include "font_budget.h"
#include "font_scaler.h"
#include "font_stream.h"
#include "font_vertical.h"
#include "vertical_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace standin;

constexpr char32_t kKa = 0x304B;

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A GSUB table of two single-substitution lookups (no script or feature list: the lookups are
// named by index). Lookup 0's one subtable covers `misses` entries of glyph 0; lookup 1's covers
// `from` alone and substitutes it by `to`.
std::vector<std::uint8_t> TwoLookups(unsigned misses, unsigned from, unsigned to) {
    std::vector<std::uint8_t> t;
    Put16(t, 1);
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, 0);
    Put16(t, 10); // the lookup list
    const unsigned lookup0 = 6;
    const unsigned lookup1 = lookup0 + 8 + 8 + 4 + 2 * misses;
    Put16(t, 2);
    Put16(t, lookup0);
    Put16(t, lookup1);
    for (unsigned glyph : {0u, from}) {
        const unsigned count = glyph == 0 ? misses : 1;
        Put16(t, 1); // type: single substitution
        Put16(t, 0);
        Put16(t, 1);
        Put16(t, 8);
        Put16(t, 2); // format 2, its coverage right after its one substitute
        Put16(t, 8);
        Put16(t, 1);
        Put16(t, to);
        Put16(t, 1); // coverage format 1
        Put16(t, count);
        for (unsigned i = 0; i < count; ++i) {
            Put16(t, glyph);
        }
    }
    return t;
}

class GsubBudget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(HarfBuzz(), nullptr);
        font_.library = TheFreeType();
        font_.face = OpenFaceByReads(font_.library, MORV_TEST_FONT, 0);
        ASSERT_TRUE(font_.face);
        ka_ = GlyphIndex(font_, kKa);
        a_ = GlyphIndex(font_, U'A');
        ASSERT_NE(ka_, 0u);
        ASSERT_NE(a_, 0u);
        table_ = TwoLookups(kMisses, ka_, a_);
        font_.gsub.reset(HarfBuzz()->blobCreate(reinterpret_cast<const char*>(table_.data()),
                                                static_cast<unsigned>(table_.size()),
                                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    }
    // Lookup 0 `repeats` times, then lookup 1.
    void Lookups(unsigned repeats) {
        font_.verticalLookups.assign(repeats, 0);
        font_.verticalLookups.push_back(1);
    }
    // KA's vertical glyph: whether it turns, and whether lookup 1 substituted it.
    std::pair<bool, bool> Ka() {
        FT_UInt glyph = ka_;
        const bool turns = VerticalGlyph(font_, kKa, glyph);
        EXPECT_TRUE(glyph == ka_ || glyph == a_);
        return {turns, glyph == a_};
    }

    // Each application of lookup 0 costs 1 (the lookup) + 1 (its subtable) + kMisses (its
    // coverage); lookup 1 costs 3.
    static constexpr unsigned kMisses = 1000;
    static constexpr std::uint64_t kRepeatCost = 2 + kMisses;
    RealizedFont font_;
    FT_UInt ka_ = 0;
    FT_UInt a_ = 0;
    std::vector<std::uint8_t> table_;
};

TEST_F(GsubBudget, ACharacterIsSubstitutedWhileItsWorkFitsItsBudgetAndDrawnAsItsOwnGlyphPastIt) {
    const unsigned fits = static_cast<unsigned>((kGsubWorkPerCharacter - 3) / kRepeatCost);
    struct Case {
        unsigned repeats;
        bool substituted;
    };
    for (const Case c :
         {Case{0, true}, Case{fits, true}, Case{fits + 1, false}, Case{65520, false}}) {
        SCOPED_TRACE(c.repeats);
        Lookups(c.repeats);
        font_.gsubWork = WorkBudget(kGsubWorkPerFont);
        const auto [turns, substituted] = Ka();
        EXPECT_EQ(substituted, c.substituted);
        // A substituted glyph turns; KA left as its own glyph turns as its character does.
        EXPECT_EQ(turns, c.substituted || TurnsInVerticalForm(kKa));
        // What was spent came from the font's budget, never more than a character's.
        const std::uint64_t spent = kGsubWorkPerFont - font_.gsubWork.Left();
        EXPECT_EQ(spent, c.substituted ? c.repeats * kRepeatCost + 3
                                       : static_cast<std::uint64_t>(kGsubWorkPerCharacter));
    }
}

TEST_F(GsubBudget, OnceTheFontsBudgetIsSpentNoCharacterIsSubstituted) {
    Lookups(10);
    const std::uint64_t perCharacter = 10 * kRepeatCost + 3;
    font_.gsubWork = WorkBudget(2 * perCharacter + perCharacter / 2);
    EXPECT_TRUE(Ka().second);
    EXPECT_TRUE(Ka().second);
    // The third runs out partway and the font's budget with it; the fourth has none left.
    EXPECT_FALSE(Ka().second);
    EXPECT_EQ(font_.gsubWork.Left(), 0u);
    EXPECT_FALSE(Ka().second);
    // With the budget back, the same character is substituted again.
    font_.gsubWork = WorkBudget(perCharacter);
    EXPECT_TRUE(Ka().second);
}

} // namespace
