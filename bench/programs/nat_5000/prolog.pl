% Peano numerals, enumerated: the first 5000.
nat(z).
nat(s(X)) :- nat(X).
