% Streams of bits, bits/1 coinductive: the fair search prefers the inductive
% bit goals and expands the stream goal only when none is left. Run under
% -benchmark, which asks no coinductive question and stops at the requested
% number of solutions: the 16383 bit lists of length up to 13.
:- coinductive(bits/1).
bits(nil).
bits(cons(X, T)) :- bit(X), bits(T).
bit(0).
bit(1).
