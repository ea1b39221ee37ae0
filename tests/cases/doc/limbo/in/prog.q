Mail to me@@example.org@q hidden@> today.
@l e9 \'e
@s myint int
@f myptr int @q trailing@>
Bad @z pair.
@ The section uses |myint x;|.
