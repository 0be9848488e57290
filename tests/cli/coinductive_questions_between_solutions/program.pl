:- coinductive(stream/1).
stream(cons(a, S)) :- stream(S).
stream(nil).
