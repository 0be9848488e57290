p(a) :- p(a).
p(b).
