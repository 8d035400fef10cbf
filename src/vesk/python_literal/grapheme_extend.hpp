// Grapheme_Extend of the Unicode Character Database 17.0 (the version of the
// printability table), from a range table generated at build time as
// Mn + Me + Other_Grapheme_Extend (gen_grapheme_extend_table.py).
#pragma once

namespace vesk::python_literal {

bool is_grapheme_extend(char32_t code_point);

}  // namespace vesk::python_literal
