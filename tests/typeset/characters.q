\def\title{CHARACTERS — Zeichen}
@* Résumé of the characters. This program’s commentary is in UTF-8:
French «déjà vu», German „Größe“ and Straße, Polish Łódź and źdźbło,
Czech příliš žluťoučký kůň, Hungarian őrült, Danish Ærø, Spanish ¿qué?
and ¡sí!, Greek αβγ ΔΘΛ (ελληνικά), and punctuation: “double”, ‘single’,
en – dash, em — dash, ellipsis…, 90° × 3 ± 1, 5 €, 2 ≤ 3 → ∞.
Other scripts come out as marks: Russian Жизнь, Chinese 中文, an emoji 😀.
@^Größe@>
@^Жизнь@>

@<Global variables@>=
double größe = 1.0; /* größe: the size, in Å */
const char *greeting = "Grüße, мир, 世界 😀"; /* a string in four scripts */
int naïve_count; /* “naïve” – counted… */

@ A section whose name is not ASCII: |@<Zähle die Wörter — count the words@>|.
@c
@<Global variables@>@;
int main(void)
{
  @<Zähle die Wörter — count the words@>@;
  return größe > 0 ? 0 : 1; /* ελληνικά, Ελλάδα */
}

@ @<Zähle...@>=
naïve_count++; /* Привет */

@* Index.
