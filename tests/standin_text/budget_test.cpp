// The GSUB work budgets (font_budget.h) where the vertical substitution spends them: a GSUB table
// built here, the test font's face for its glyph count, and the vertical form's lookups set by
// hand (the form's value and the font's budget, without a realised font), so that the work one
// character costs is known to the unit.
#include "font/form/font_budget.h"
#include "font/form/font_vertical.h"
#include "font/form/vertical_orientation.h"
#include "font/raster/font_scaler.h"
#include "font/raster/font_stream.h"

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
        face_.library = TheFreeType();
        face_.face = OpenFaceByReads(face_.library, MORV_TEST_FONT, 0);
        ASSERT_TRUE(face_.face);
        ka_ = GlyphIndex(face_, kKa);
        a_ = GlyphIndex(face_, U'A');
        ASSERT_NE(ka_, 0u);
        ASSERT_NE(a_, 0u);
        table_ = TwoLookups(kMisses, ka_, a_);
        form_.gsub.reset(HarfBuzz()->blobCreate(reinterpret_cast<const char*>(table_.data()),
                                                static_cast<unsigned>(table_.size()),
                                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    }
    // Lookup 0 `repeats` times, then lookup 1.
    void Lookups(unsigned repeats) {
        form_.lookups.assign(repeats, 0);
        form_.lookups.push_back(1);
    }
    // KA's vertical glyph: whether it turns, and whether lookup 1 substituted it.
    std::pair<bool, bool> Ka() {
        GlyphId glyph = ka_;
        const bool turns = VerticalGlyph(face_, form_, work_, kKa, glyph);
        EXPECT_TRUE(glyph == ka_ || glyph == a_);
        return {turns, glyph == a_};
    }

    // Each application of lookup 0 costs 1 (the lookup) + 1 (its subtable) + kMisses (its
    // coverage); lookup 1 costs 3.
    static constexpr unsigned kMisses = 1000;
    static constexpr std::uint64_t kRepeatCost = 2 + kMisses;
    ScaledFace face_;
    VerticalForm form_;
    WorkBudget work_{kGsubWorkPerFont};
    GlyphId ka_ = 0;
    GlyphId a_ = 0;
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
        work_ = WorkBudget(kGsubWorkPerFont);
        const auto [turns, substituted] = Ka();
        EXPECT_EQ(substituted, c.substituted);
        // A substituted glyph turns; KA left as its own glyph turns as its character does.
        EXPECT_EQ(turns, c.substituted || TurnsInVerticalForm(kKa));
        // What was spent came from the font's budget, never more than a character's.
        const std::uint64_t spent = kGsubWorkPerFont - work_.Left();
        EXPECT_EQ(spent, c.substituted ? c.repeats * kRepeatCost + 3
                                       : static_cast<std::uint64_t>(kGsubWorkPerCharacter));
    }
}

TEST_F(GsubBudget, OnceTheFontsBudgetIsSpentNoCharacterIsSubstituted) {
    Lookups(10);
    const std::uint64_t perCharacter = 10 * kRepeatCost + 3;
    work_ = WorkBudget(2 * perCharacter + perCharacter / 2);
    EXPECT_TRUE(Ka().second);
    EXPECT_TRUE(Ka().second);
    // The third runs out partway and the font's budget with it; the fourth has none left.
    EXPECT_FALSE(Ka().second);
    EXPECT_EQ(work_.Left(), 0u);
    EXPECT_FALSE(Ka().second);
    // With the budget back, the same character is substituted again.
    work_ = WorkBudget(perCharacter);
    EXPECT_TRUE(Ka().second);
}

} // namespace
