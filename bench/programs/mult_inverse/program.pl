% Multiplication on numerals, run backwards: every factorisation of N.
add(z, Y, Y).
add(s(X), Y, s(Z)) :- add(X, Y, Z).
mult(z, Y, z).
mult(s(X), Y, Z) :- mult(X, Y, W), add(W, Y, Z).
