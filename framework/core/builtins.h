// The built-in functions of the evaluator (LEN, AADD, EVAL, SUBSTR, ...) and DEFINE.
#pragma once

namespace zb {

// Registers LEN, AADD, EVAL, QOUT, VALTYPE, STR, VAL, ALLTRIM, LTRIM, RTRIM, UPPER, LOWER,
// SUBSTR, LEFT, RIGHT, AT, EMPTY, CHR, ASC, SPACE, REPLICATE, SECONDS, DATE, ARRAY, ATAIL,
// ASCAN, ADEL, ASIZE, DEFINE (IIF is parsed as a special form).
void register_builtin_functions();

}  // namespace zb
