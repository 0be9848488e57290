p(a).
p(aéb).
