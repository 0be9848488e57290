p(a).â€
q(b).
