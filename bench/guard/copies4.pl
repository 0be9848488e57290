q(W).
p(X,Z,Y) :- p(a,f(Z,Z,Z,Z,n(X)),Z).
q(B) :- p(f(a),s(X),X).
