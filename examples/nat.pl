% Peano numbers: z is a number, and so is the successor s(X) of a number X.
% Try:  zelko examples/nat.pl 'nat(X)'
% and answer y to see the next number, n to stop.
nat(z).
nat(s(X)) :- nat(X).
