p(W,W,n(z,X)) :- p(Z,f(Y,W,z),Y).
