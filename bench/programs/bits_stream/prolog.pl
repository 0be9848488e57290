% Streams of bits in the order of the fair search: by length. Depth-first
% resolution of the zelko program would only ever lengthen the list of 0s.
bits(S) :- between(0, inf, N), bits(N, S).
bits(0, nil).
bits(N, cons(X, T)) :- N > 0, bit(X), M is N - 1, bits(M, T).
bit(0).
bit(1).
