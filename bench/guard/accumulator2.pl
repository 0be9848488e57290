p(W,W,n(m(a,n(X)),z)) :- p(Z,g(n(z,n(f(W))),Y,a),Y).
