:- coinductive(p/x).
p(a).
