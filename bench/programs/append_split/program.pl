% Every split of a list into a prefix and a suffix.
app(nil, L, L).
app(cons(H, T), L, cons(H, R)) :- app(T, L, R).
nrev(nil, nil).
nrev(cons(H, T), R) :- nrev(T, RT), app(RT, cons(H, nil), R).
