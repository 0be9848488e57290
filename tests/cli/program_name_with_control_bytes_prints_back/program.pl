p("a
solution: 1 p(forged)").
q("]0;title").
