// Inline formats set, toggled off, widened, refused and cleared over the source.
#include "command_cases.hpp"

namespace orv_tavu_component::documents::document::testing {
namespace {

// Feeds marked source texts to run_command_cases, with the command and the marked text expected
// back. A ‸ stands for the caret and ⟨ ⟩ for the selection, so each row checks where the caret
// lands as well as the markup. Refused rows expect an empty text and a refusal code.
TEST(FormatCommands, SetAndToggleOff) {
  // A caret inside a word formats the whole word, while one among spaces gets empty marks around
  // it. Code fences must outgrow the backticks they hold: x``y needs three, and `x needs two with
  // padding spaces.
  run_command_cases({
      {"wo‸rd", "format Strong", "**⟨word⟩**"},
      {"**wo‸rd**", "format Strong", "wo‸rd"},
      {"a  ‸ b", "format Strong", "a  **‸** b"},
      {"a  ‸ b", "format Code", "a  `‸` b"},
      {"a  ‸ b", "format Link", "a  [‸]() b"},
      {"⟨ word ⟩", "format Emphasis", " *⟨word⟩* "},
      {"a ⟨word⟩ b", "format Link", "a [word](‸) b"},
      {"a ⟨pic⟩", "format Image", "a ![pic](‸)"},
      {"a ⟨x``y⟩ b", "format Code", "a ```⟨x``y⟩``` b"},
      {"a ⟨`x⟩ b", "format Code", "a `` ⟨`x⟩ `` b"},
      {"a ⟨b⟩ c", "format Strike", "a ~~⟨b⟩~~ c"},
      {"a ~~b‸~~ c", "format Strike", "a b‸ c"},
      {"⟨text⟩", "format Underline", "<u>⟨text⟩</u>"},
      {"<u>te‸xt</u>", "format Underline", "te‸xt"},
      {"# Ti‸tle", "format Emphasis", "# *⟨Title⟩*"},
      {"[li‸nk](/u) x", "format Strong", "[**⟨link⟩**](/u) x"},
      {"中文‸字", "format Strong", "**⟨中文字⟩**"},
      {"a 😀‸b c", "format Emphasis", "a *⟨😀b⟩* c"},
  });
}

TEST(FormatCommands, WidensOverTheSameFormat) {
  // Marks of the same format inside the new range are dropped, so one pair covers the union
  // instead of nesting.
  run_command_cases({
      {"a **⟨b** c⟩", "format Strong", "a **⟨b c⟩**"},
      {"⟨a **b** c⟩", "format Strong", "**⟨a b c⟩**"},
  });
}

TEST(FormatCommands, Refusals) {
  // Across covers ranges that would cut through another construct or span two paragraphs.
  run_command_cases({
      {"a *⟨b* c⟩", "format Strong", "", code_of(Refusal::Across)},
      {"⟨a\n\nb⟩", "format Strong", "", code_of(Refusal::Across)},
      {"a `c‸ode` b", "format Strong", "", code_of(Refusal::Code)},
      {"a $x‸y$ b", "format Emphasis", "", code_of(Refusal::Math)},
      {"```\nco‸de\n```", "format Strong", "", code_of(Refusal::Code)},
      {"‸```\ncode\n```", "format Strong", "", code_of(Refusal::Code)},
      {"$$\nx‸\n$$", "format Strong", "", code_of(Refusal::Math)},
      {"<div>\nh‸i\n</div>", "format Strong", "", code_of(Refusal::Html)},
      {"a <b‸r> c", "format Strong", "", code_of(Refusal::Html)},
      {"---\nti‸tle: x\n---\n\nbody", "format Strong", "", code_of(Refusal::FrontMatter)},
      {"a\n\n---‸\n\nb", "format Strong", "", code_of(Refusal::Outside)},
      {"⟨a [li⟩nk](/u)", "format Strong", "", code_of(Refusal::Across)},
      {"a [^1‸0] b\n\n[^10]: n", "format Strong", "", code_of(Refusal::Across)},
  });
}

TEST(FormatCommands, EmptyMarksOnABlankLine) {
  run_command_cases({
      {"", "format Strong", "**‸**"},
      {"a\n\n‸\n\nb", "format Emphasis", "a\n\n*‸*\n\nb"},
  });
}

TEST(FormatCommands, ClearRemovesEveryFormat) {
  // With a bare caret the caret's whole block is cleared, but the note definition in another block
  // stays.
  run_command_cases({
      {"**a** _b_ `c` \\*‸", "format Clear", "a b c *‸"},
      {"x <https://a.b/\\_c> ‸", "format Clear", "x https://a.b/\\_c ‸"},
      {"⟨**a**\n\n*b*⟩", "format Clear", "⟨a\n\nb⟩"},
      {"a ~~b~~ [c](/u) ![d](/p) $e$ [^1]‸\n\n[^1]: n", "format Clear", "a b c d e 1‸\n\n[^1]: n"},
      {"‸plain", "format Clear", "‸plain"},
  });
}

TEST(FormatCommands, LineBreaksOfTheFileStay) {
  run_command_cases({
      {"one\r\ntw‸o\r\n", "format Strong", "one\r\n**⟨two⟩**\r\n"},
      {"one\rtw‸o\r", "format Emphasis", "one\r*⟨two⟩*\r"},
  });
}

}  // namespace
}  // namespace orv_tavu_component::documents::document::testing
