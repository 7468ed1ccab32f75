/* The sample's generator: scratch tables ("zz_", dropped by limpeza.sql) and
   the deterministic procedures that zelquimo-amostra calls. Every choice
   comes from a hash of the product (or laboratory, similar drug) code, so
   any batch split gives the same rows.

   zz_nome makes brand-like words: an opening syllable, one or (mostly) two
   middle ones and an ending, picked from fixed-width slots (3, 2 and 4
   characters) of the lists in its constants. */

CREATE TABLE zz_lab (lab_codigo INTEGER NOT NULL PRIMARY KEY, sigla VARCHAR(60));
CREATE TABLE zz_emb_tipo (tipo CHAR(1) NOT NULL PRIMARY KEY, n INTEGER);
CREATE TABLE zz_emb (tipo CHAR(1) NOT NULL, seq INTEGER NOT NULL, texto VARCHAR(20), PRIMARY KEY (tipo, seq));
CREATE TABLE zz_formula (frm_codigo INTEGER NOT NULL PRIMARY KEY, frm_idx INTEGER, frm_generico VARCHAR(100),
    frm_napr INTEGER, frm_nsim INTEGER DEFAULT 0, frm_nforcas INTEGER DEFAULT 1);
CREATE INDEX zz_formula_idx ON zz_formula (frm_idx);
CREATE TABLE zz_formula_apr (frm_codigo INTEGER NOT NULL, seq INTEGER NOT NULL, texto VARCHAR(200), tipo CHAR(1),
    PRIMARY KEY (frm_codigo, seq));
CREATE TABLE zz_formula_sal (frm_codigo INTEGER NOT NULL, sal_codigo INTEGER NOT NULL, PRIMARY KEY (frm_codigo, sal_codigo));
CREATE TABLE zz_formula_sub (frm_codigo INTEGER NOT NULL, gat INTEGER NOT NULL, sat INTEGER NOT NULL,
    PRIMARY KEY (frm_codigo, gat, sat));
CREATE TABLE zz_formula_pat (frm_codigo INTEGER NOT NULL, pat INTEGER NOT NULL, PRIMARY KEY (frm_codigo, pat));
CREATE TABLE zz_formula_sim (frm_codigo INTEGER NOT NULL, seq INTEGER, sim_codigo INTEGER NOT NULL,
    PRIMARY KEY (frm_codigo, sim_codigo));
CREATE INDEX zz_formula_sim_seq ON zz_formula_sim (frm_codigo, seq);
CREATE TABLE zz_precos (pct INTEGER NOT NULL);
COMMIT;

SET TERM ^ ;

/* 31-bit mix of a code and a salt. */
CREATE FUNCTION zz_h (i INTEGER, s INTEGER) RETURNS BIGINT
AS
DECLARE x BIGINT;
BEGIN
    x = MOD(CAST(i AS BIGINT) * 1103515245 + s * 2654435 + 12345, 2147483648);
    x = BIN_XOR(x, BIN_SHR(x, 13));
    x = MOD(x * 1597334677, 2147483648);
    x = BIN_XOR(x, BIN_SHR(x, 16));
    x = MOD(x * 747796405 + s, 2147483648);
    RETURN BIN_XOR(x, BIN_SHR(x, 15));
END^

CREATE FUNCTION zz_nome (h BIGINT) RETURNS VARCHAR(40)
AS
DECLARE ini VARCHAR(210) = 'A  E  I  O  U  BA BE BI BO BROCA CE CI CO CLADA DE DI DO DROFA FE FI FLUFO GA GE GLIHE HI JA JO KA LA LE LI LO MA ME MI MO NA NE NI NO PA PE PI PROPLAQUIRA RE RI RO SA SE SI SO TA TE TRITO VA VE VI XA ZA ZE ZO ';
DECLARE mid VARCHAR(84) = 'LAMINORASOTEVIXIZEDOFEGOCOPIBULUTARINEDAMEGINANIPAPOREROSESITITOVEVOXEZOBEBOCACEDEDI';
DECLARE fim VARCHAR(200) = 'X   L   N   R   S   NE  NA  DIL FEN MAX PRILTAL ZOL RIN SAN TON CID LIN VAL DEX CET TRAXFLEXNIL MED GEN TEC FAR VIT BRONDOR SIL CAN TRILNOL XIN TIL PAN GIL DAL MIN ZAN DIN FOR VAX RAX NEX LON SEN TOR ';
DECLARE nome VARCHAR(40);
BEGIN
    nome = TRIM(SUBSTRING(ini FROM 3 * MOD(h, 70) + 1 FOR 3));
    h = h / 70;
    nome = nome || SUBSTRING(mid FROM 2 * MOD(h, 42) + 1 FOR 2);
    h = h / 42;
    IF (MOD(h, 4) > 0) THEN
        nome = nome || SUBSTRING(mid FROM 2 * MOD(h / 4, 42) + 1 FOR 2);
    h = h / (4 * 42);
    RETURN nome || TRIM(SUBSTRING(fim FROM 4 * MOD(h, 50) + 1 FOR 4));
END^

/* A GTIN-13 from a number: 789, the number in nine digits, the check digit. */
CREATE FUNCTION zz_ean (n INTEGER) RETURNS VARCHAR(13)
AS
DECLARE s VARCHAR(12);
DECLARE i INTEGER = 1;
DECLARE soma INTEGER = 0;
BEGIN
    s = '789' || LPAD(n, 9, '0');
    WHILE (i <= 12) DO
    BEGIN
        soma = soma + CAST(SUBSTRING(s FROM i FOR 1) AS INTEGER) * IIF(MOD(i, 2) = 0, 3, 1);
        i = i + 1;
    END
    RETURN s || MOD(10 - MOD(soma, 10), 10);
END^

/* The price-list data of one presentation: one or two bar codes, a PMC per
   rate of lista_aliquota (the rate's tax on one base price), a class. */
CREATE PROCEDURE zz_gera_preco (apr INTEGER)
AS
DECLARE h BIGINT;
DECLARE ean VARCHAR(13);
DECLARE base NUMERIC(15,2);
DECLARE t INTEGER;
BEGIN
    h = zz_h(apr, 15);
    ean = zz_ean(apr);
    INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto)
        VALUES (:apr, 1, CAST(:ean AS BIGINT), :ean);
    IF (MOD(h, 7) = 0) THEN
    BEGIN
        ean = zz_ean(apr + 500000000);
        INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto)
            VALUES (:apr, 2, CAST(:ean AS BIGINT), :ean);
    END
    base = (500 + MOD(h / 7, 150000)) / 100.00;
    t = MOD(h / 11, 20);
    /* A hospital-only presentation (one in twenty) has a factory price and no PMC, as the list gives it. */
    IF (t = 19) THEN
        INSERT INTO apresentacao_pf (pf_codigo_apr, pf_codigo_ali, pf_valor)
            SELECT :apr, ali_codigo, CAST(:base * 75 / (100 - ali_valor) AS NUMERIC(15,2)) FROM lista_aliquota;
    ELSE
        INSERT INTO apresentacao_preco (pre_codigo_apr, pre_codigo_ali, pre_pmc)
            SELECT :apr, ali_codigo, CAST(:base * 100 / (100 - ali_valor) AS NUMERIC(15,2)) FROM lista_aliquota;
    /* The class as real editions spell it, the unknown one among them. */
    INSERT INTO apresentacao_tarja (tar_codigo_apr, tar_tarja, tar_hospitalar)
        VALUES (:apr, TRIM(CASE WHEN :t < 8 OR :t = 19 THEN 'Tarja Vermelha' WHEN :t = 8 THEN 'Tarja Vermelha(*)'
            WHEN :t = 9 THEN 'Tarja  Vermelha' WHEN :t < 13 THEN 'Venda Livre' WHEN :t < 15 THEN 'Tarja Sem Tarja'
            WHEN :t < 17 THEN 'Tarja Vermelha sob restrição' WHEN :t = 17 THEN 'Tarja Preta' ELSE '- (*)' END),
            IIF(:t = 19, 1, 0));
    /* Registration and GGREM codes; one in ten ICMS-exempt, one in twenty-five not sold in 2025. */
    INSERT INTO apresentacao_registro (reg_codigo_apr, reg_registro, reg_ggrem, reg_isento_icms, reg_nao_comerc_ano)
        VALUES (:apr, '1' || LPAD(:apr, 12, '0'), '5' || LPAD(:apr, 14, '0'), IIF(MOD(:h / 13, 10) = 0, 1, 0),
            IIF(MOD(:h / 17, 25) = 0, 2025, NULL));
END^

/* One product with its presentations and links, all taken from its formula
   (0: none). sim_ger similar drugs were generated from code 1001 on. */
CREATE PROCEDURE zz_gera_produto (pro INTEGER, nome VARCHAR(100), lab INTEGER, frm INTEGER, napr INTEGER,
    sim_ger INTEGER, nf INTEGER)
AS
DECLARE nt INTEGER;
DECLARE idx INTEGER;
DECLARE nsim INTEGER;
DECLARE k INTEGER = 0;
DECLARE ne INTEGER;
DECLARE texto VARCHAR(200);
DECLARE tipo CHAR(1);
DECLARE emb VARCHAR(20);
DECLARE h1 BIGINT;
DECLARE h2 BIGINT;
DECLARE h3 BIGINT;
DECLARE pct INTEGER;
DECLARE nforcas INTEGER;
DECLARE forca INTEGER;
BEGIN
    INSERT INTO produto (pro_codigo, pro_nome, pro_codigo_lab) VALUES (:pro, :nome, :lab);
    SELECT pct FROM zz_precos INTO :pct;
    IF (MOD(zz_h(pro, 16), 100) < pct) THEN
        INSERT INTO produto_tipo (pti_codigo_pro, pti_tipo) VALUES (:pro, TRIM(CASE MOD(zz_h(:pro, 17), 8)
            WHEN 0 THEN 'Referência' WHEN 1 THEN 'Novo' WHEN 2 THEN 'Similar' WHEN 3 THEN 'Similar'
            WHEN 4 THEN 'Biológico' WHEN 5 THEN 'Específico' ELSE 'Genérico' END));
    nt = NULL;
    SELECT frm_napr, frm_idx, frm_nsim, frm_nforcas FROM zz_formula WHERE frm_codigo = :frm
        INTO :nt, :idx, :nsim, :nforcas;
    IF (nt IS NULL) THEN
        EXIT;
    /* A generated product takes one of its formula's strengths; a hand-made one (nf 0) the formula's own. */
    forca = 0;
    IF (nf > 0) THEN
        forca = MOD(zz_h(pro, 18), nforcas);
    h1 = zz_h(pro, 11);
    h2 = zz_h(pro, 12);
    /* Templates in turn, each with its own pack size; a template that comes
       round again gets another size. */
    WHILE (k < napr) DO
    BEGIN
        SELECT texto, tipo FROM zz_formula_apr WHERE frm_codigo = :frm AND seq = :forca * :nt + MOD(:h1 + :k, :nt)
            INTO :texto, :tipo;
        SELECT n FROM zz_emb_tipo WHERE tipo = :tipo INTO :ne;
        IF (k >= nt * ne) THEN
            LEAVE;
        SELECT texto FROM zz_emb WHERE tipo = :tipo AND seq = MOD(:h2 + :k + :k / :nt, :ne) INTO :emb;
        INSERT INTO apresentacao (apr_codigo_dosavia, apr_codigo_pro, apr_descricao)
            VALUES (:pro * 10 + :k, :pro, REPLACE(:texto, '#', :emb));
        IF (MOD(zz_h(pro * 10 + k, 14), 100) < pct) THEN
            EXECUTE PROCEDURE zz_gera_preco(:pro * 10 + :k);
        k = k + 1;
    END
    INSERT INTO produto_sal (psa_codigo_pro, psa_codigo_sal)
        SELECT :pro, sal_codigo FROM zz_formula_sal WHERE frm_codigo = :frm;
    INSERT INTO produto_subgrupo (psu_codigo_pro, psu_codigo_gat, psu_codigo_sat)
        SELECT :pro, gat, sat FROM zz_formula_sub WHERE frm_codigo = :frm;
    INSERT INTO produto_patologia (prp_codigo_pro, prp_codigo_pat)
        SELECT :pro, pat FROM zz_formula_pat WHERE frm_codigo = :frm;
    h3 = zz_h(pro, 13);
    IF (nsim > 0 AND MOD(h3, 10) < 7) THEN
        INSERT INTO produto_similar (psi_codigo_pro, psi_codigo_sim)
            SELECT :pro, sim_codigo FROM zz_formula_sim WHERE frm_codigo = :frm AND seq = MOD(:h3 / 10, :nsim);
    /* Generated similar drug j belongs to the formula of index mod(j - 1001, nf). */
    IF (sim_ger > idx AND MOD(h3 / 100, 10) < 5) THEN
        INSERT INTO produto_similar (psi_codigo_pro, psi_codigo_sim)
            VALUES (:pro, 1001 + :idx + MOD(:h3 / 1000, (:sim_ger - 1 - :idx) / :nf + 1) * :nf);
END^

/* Products de..ate with generated names: mostly brand-like words, some
   "<ingredient> <laboratory>" generics, a few in mixed case. */
CREATE PROCEDURE zz_gera_lote (de INTEGER, ate INTEGER, nlabs INTEGER, sim_ger INTEGER)
AS
DECLARE i INTEGER;
DECLARE nf INTEGER;
DECLARE frm INTEGER;
DECLARE lab INTEGER;
DECLARE generico VARCHAR(100);
DECLARE sigla VARCHAR(60);
DECLARE nome VARCHAR(100);
DECLARE r INTEGER;
DECLARE s INTEGER;
BEGIN
    SELECT COUNT(*) FROM zz_formula WHERE frm_idx IS NOT NULL INTO :nf;
    i = de;
    WHILE (i <= ate) DO
    BEGIN
        r = MOD(zz_h(i, 1), nf);
        SELECT frm_codigo, frm_generico FROM zz_formula WHERE frm_idx = :r INTO :frm, :generico;
        lab = 1 + MOD(zz_h(i, 2), nlabs);
        r = MOD(zz_h(i, 3), 100);
        IF (r < 6 AND generico IS NOT NULL) THEN
        BEGIN
            SELECT sigla FROM zz_lab WHERE lab_codigo = :lab INTO :sigla;
            nome = generico || ' ' || sigla;
        END
        ELSE
        BEGIN
            nome = zz_nome(zz_h(i, 4));
            s = MOD(zz_h(i, 5), 40);
            nome = nome || CASE s WHEN 0 THEN ' PLUS' WHEN 1 THEN ' FORTE' WHEN 2 THEN ' DUO'
                WHEN 3 THEN ' RETARD' WHEN 4 THEN ' AP' WHEN 5 THEN ' INFANTIL' ELSE '' END;
            IF (r >= 98) THEN
                nome = SUBSTRING(nome FROM 1 FOR 1) || LOWER(SUBSTRING(nome FROM 2));
        END
        /* 1 to 4 presentations, a little over 3 on average. */
        EXECUTE PROCEDURE zz_gera_produto(:i, :nome, :lab, :frm,
            CAST(SUBSTRING('13424443' FROM MOD(:i, 8) + 1 FOR 1) AS INTEGER), :sim_ger, :nf);
        i = i + 1;
    END
END^

CREATE PROCEDURE zz_gera_labs (de INTEGER, ate INTEGER)
AS
DECLARE i INTEGER;
DECLARE nome VARCHAR(40);
BEGIN
    i = de;
    WHILE (i <= ate) DO
    BEGIN
        nome = zz_nome(zz_h(i, 21));
        INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (:i, :nome || CASE MOD(zz_h(:i, 22), 5)
            WHEN 0 THEN ' FARMACÊUTICA LTDA' WHEN 1 THEN ' LABORATÓRIOS S/A' WHEN 2 THEN ' INDÚSTRIA QUÍMICA LTDA'
            WHEN 3 THEN ' PHARMA DO BRASIL LTDA' ELSE ' MEDICAMENTOS LTDA' END);
        INSERT INTO zz_lab (lab_codigo, sigla) VALUES (:i, :nome);
        i = i + 1;
    END
END^

CREATE PROCEDURE zz_gera_similares (n INTEGER, nlabs INTEGER)
AS
DECLARE j INTEGER = 0;
BEGIN
    WHILE (j < n) DO
    BEGIN
        INSERT INTO "SIMILAR" (sim_codigo, sim_nome, sim_codigo_lab)
            VALUES (1001 + :j, zz_nome(zz_h(:j, 31)), 1 + MOD(zz_h(:j, 32), :nlabs));
        j = j + 1;
    END
END^

SET TERM ; ^
COMMIT;

/* The equivalence group and pack content of each text a formula's
   templates make with each pack size, read by zelquimo-amostra. */
CREATE TABLE zz_equiv (frm_codigo INTEGER NOT NULL, texto VARCHAR(200) NOT NULL, grupo INTEGER NOT NULL,
    conteudo NUMERIC(15,2), unidade VARCHAR(3), PRIMARY KEY (frm_codigo, texto));
CREATE INDEX zz_equiv_texto ON zz_equiv (texto);
COMMIT;
