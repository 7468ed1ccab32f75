Select 'it''s :x', "a:b" /* :c */ From t -- :d
Where e = :e and f = :F$g