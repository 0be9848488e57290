% SWI-Prolog side of bench/run: loads a program, runs a query given in
% zelko's query syntax (a subset of Prolog's) and prints each answer the way
% zelko prints a solution's query: goals without spaces or operators, joined
% by "/n", variables numbered in order of first occurrence (A, B, ...; run
% normalises zelko's v<Id> the same way).
%
%   swipl answers.pl -- PROGRAM QUERY LIMIT MODE   ("--": SWI-Prolog would
%   otherwise load a second .pl argument as a script of its own)
%
% LIMIT 0 takes every answer, otherwise the first LIMIT. MODE print writes
% the answers; MODE count only counts them (for zelko runs under -benchmark,
% which print nothing) and writes the count.

:- initialization(main, main).

main :-
    current_prolog_flag(argv, [File, Text, LimitText, Mode]),
    load_files(user:File, [silent(true)]),
    term_string(Query, Text),
    atom_number(LimitText, Limit),
    goals(Query, Goals),
    (   Mode == count
    ->  aggregate_all(count, answer(Limit, Query), N),
        format("~d~n", [N])
    ;   forall(answer(Limit, Query), show(Goals))
    ).

answer(0, Query) :- !, call(user:Query).
answer(Limit, Query) :- limit(Limit, call(user:Query)).

goals((A, B), [A|Gs]) :- !, goals(B, Gs).
goals(G, [G]).

show(Goals) :-
    \+ \+ ( numbervars(Goals, 0, _), write_goals(Goals), nl ).

write_goals([G]) :- !, write_goal(G).
write_goals([G|Gs]) :- write_goal(G), write('/n'), write_goals(Gs).

write_goal(G) :-
    write_term(G, [quoted(false), ignore_ops(true), numbervars(true)]).
