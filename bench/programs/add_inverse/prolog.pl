% Addition on numerals, run backwards: every split of N into X + Y.
add(z, Y, Y).
add(s(X), Y, s(Z)) :- add(X, Y, Z).
