@ An included section
with \undefinedinclude on its second line.
