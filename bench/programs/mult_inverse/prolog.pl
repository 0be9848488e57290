% Multiplication on numerals, run backwards: every factorisation of N.
% Depth-first resolution of the zelko program never returns from
% mult(X, Y, W) with all three open, so X and Y are first bounded by N (add
% with an open addend) and the product is then checked by repeated
% subtraction; the answers are the same.
add(z, Y, Y).
add(s(X), Y, s(Z)) :- add(X, Y, Z).
mult(X, Y, N) :- add(X, _, N), add(Y, _, N), times(X, Y, N).
times(z, _, z).
times(s(X), Y, Z) :- add(Y, W, Z), times(X, Y, W).
