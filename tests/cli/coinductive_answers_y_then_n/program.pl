:- coinductive(stream/1).
stream(cons(B, S)) :- bit(B), stream(S).
bit(0).
bit(1).
