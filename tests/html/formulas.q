\def\w{abcdefghijklmnopqrstuvwxyz/}
@ Formulas: $$a_j+x^2\over 2\sqrt{n}$$ and $${n\choose k}=\pmatrix{a&b\cr c&d\cr}$$ and a table:
$$\halign{\hfil#&\quad#\hfil&\hfil$#$\cr
\bf Name&Kind&Value\cr
alpha&first&x^2\cr
beta&second and longer&{1\over2}\cr}$$
A long word: \w\w\w\w\w\w\w\w\w\w\w\w\w\w\w\w\w\w\w\w, and a wide formula
$$a_1+a_2+a_3+a_4+a_5+a_6+a_7+a_8+a_9+a_{10}+a_{11}+a_{12}+a_{13}
+a_{14}+a_{15}+a_{16}+a_{17}+a_{18}+a_{19}+a_{20}+a_{21}+a_{22}$$
and a wide table $$\halign{#&#&#&#&#&#\cr
first\_column&second\_column&third\_column&fourth\_column&fifth\_column&sixth\_column\cr}$$
A table with spans: $$\halign{#\hfil&&\quad#\hfil\cr
first&second&third\cr
\multispan2 across two&x\cr}$$ a turned one \valign{#\cr one&two\cr three&four\cr}
and limits $$\int\limits_0^1 f$$
