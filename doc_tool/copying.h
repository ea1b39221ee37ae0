// Copying the author's TeX: limbo, commentary and the text of comments.
#pragma once

#include "doc_tool.h"

namespace doc_tool {

void transcribe_limbo();
int transcribe_tex_part();
// Returns the brace balance: positive when a "|" interrupted the comment,
// 0 when the comment has ended.
int transcribe_comment(bool long_comment, int balance);

}  // namespace doc_tool
