book.out book.out.lines book.idx book.scn: prog.q
