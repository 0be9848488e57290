:- coinductive(state/2).
state(s0, cons(s0, T)) :- enter, state(s1, T).
state(s1, cons(s1, T)) :- deposit, state(s2, T).
state(s2, cons(s2, T)) :- confirm, state(s3, T).
state(s3, cons(s3, T)) :- dispense, state(s4, T).
state(s4, cons(s4, T)) :- exit, state(s0, T).
state(s2, cons(s2, T)) :- cancel, state(s0, T).
enter.
deposit.
confirm.
dispense.
exit.
