% Peano numerals, enumerated: the first 10000.
nat(z).
nat(s(X)) :- nat(X).
