split(nil, nil, nil).
split(cons(X, nil), cons(X, nil), nil).
split(cons(X, cons(Y, L)), cons(X, L1), cons(Y, L2)) :- split(L, L1, L2).
leq(zero, X).
leq(s(X), s(Y)) :- leq(X, Y).
gt(s(X), zero).
gt(s(X), s(Y)) :- gt(X, Y).
merge(nil, L, L).
merge(L, nil, L).
merge(cons(X, L1), cons(Y, L2), cons(X, L)) :- leq(X, Y), merge(L1, cons(Y, L2), L).
merge(cons(X, L1), cons(Y, L2), cons(Y, L)) :- gt(X, Y), merge(cons(X, L1), L2, L).
msort(nil, nil).
msort(cons(X, nil), cons(X, nil)).
msort(cons(X, cons(Y, L)), S) :- split(cons(X, cons(Y, L)), L1, L2), msort(L1, S1), msort(L2, S2), merge(S1, S2, S).
