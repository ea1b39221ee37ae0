// The one-byte codes of C's compound operators, the same in both programs'
// lexers: each reads "--", "&&", "::" and the rest as one code below 32.
#pragma once

#include <cstdint>

enum operator_code : uint8_t {
  op_decrement = 1,
  op_logical_and = 4,
  op_scope = 6,
  op_increment = 11,
  op_ellipsis = 14,
  op_shift_left = 16,
  op_shift_right = 17,
  op_dot_member_pointer = 22,
  op_arrow_member_pointer = 23,
  op_arrow = 25,
  op_not_equal = 26,
  op_less_equal = 28,
  op_greater_equal = 29,
  op_equal = 30,
  op_logical_or = 31,
};
