% Naive reverse of a 30-element list.
app(nil, L, L).
app(cons(H, T), L, cons(H, R)) :- app(T, L, R).
nrev(nil, nil).
nrev(cons(H, T), R) :- nrev(T, RT), app(RT, cons(H, nil), R).
