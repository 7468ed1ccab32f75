/* Zelquimo database schema (isql script, Firebird 3, dialect 3).
   Expects a database created with DEFAULT CHARACTER SET WIN1252
   COLLATION WIN_PTBR, so every text column sorts and compares in
   Brazilian Portuguese order, case- and accent-insensitive.
   Page size 16384 keeps the WIN_PTBR index keys within limits.

   SIMILAR is a reserved word: that table is created quoted in upper
   case and must be named "SIMILAR" in every statement.

   Foreign keys exist only among the small catalogues; the product and
   link tables carry none, so bulk loads stay fast. */

/* Catalogues */

CREATE TABLE laboratorio (
    lab_codigo  INTEGER NOT NULL,
    lab_nome    VARCHAR(100) NOT NULL,
    CONSTRAINT pk_laboratorio PRIMARY KEY (lab_codigo)
);

CREATE TABLE sal (
    sal_codigo  INTEGER NOT NULL,
    sal_nome    VARCHAR(100) NOT NULL,
    CONSTRAINT pk_sal PRIMARY KEY (sal_codigo)
);

CREATE TABLE patologia (
    pat_codigo     INTEGER NOT NULL,
    pat_descricao  VARCHAR(150) NOT NULL,
    CONSTRAINT pk_patologia PRIMARY KEY (pat_codigo)
);

/* "See also" pairs; each pair is stored once and read both ways. */
CREATE TABLE patologia_ver_tambem (
    pvt_codigo_pat  INTEGER NOT NULL,
    pvt_codigo_rel  INTEGER NOT NULL,
    CONSTRAINT pk_patologia_ver_tambem PRIMARY KEY (pvt_codigo_pat, pvt_codigo_rel),
    CONSTRAINT fk_pvt_pat FOREIGN KEY (pvt_codigo_pat) REFERENCES patologia (pat_codigo),
    CONSTRAINT fk_pvt_rel FOREIGN KEY (pvt_codigo_rel) REFERENCES patologia (pat_codigo),
    CONSTRAINT ck_pvt_distinta CHECK (pvt_codigo_pat <> pvt_codigo_rel)
);

CREATE TABLE grupo_acao_terapeutica (
    gat_codigo  INTEGER NOT NULL,
    gat_nome    VARCHAR(100) NOT NULL,
    CONSTRAINT pk_grupo_acao_terapeutica PRIMARY KEY (gat_codigo)
);

/* Subgroup codes are numbered within their group. */
CREATE TABLE subgrupo_acao_terapeutica (
    sat_codigo_gat  INTEGER NOT NULL,
    sat_codigo      INTEGER NOT NULL,
    sat_nome        VARCHAR(100) NOT NULL,
    CONSTRAINT pk_subgrupo_acao_terapeutica PRIMARY KEY (sat_codigo_gat, sat_codigo),
    CONSTRAINT fk_sat_gat FOREIGN KEY (sat_codigo_gat) REFERENCES grupo_acao_terapeutica (gat_codigo)
);

/* Similar and reference drugs; sim_codigo_lab 0 means no laboratory. */
CREATE TABLE "SIMILAR" (
    sim_codigo      INTEGER NOT NULL,
    sim_nome        VARCHAR(100) NOT NULL,
    sim_codigo_lab  INTEGER DEFAULT 0 NOT NULL,
    CONSTRAINT pk_similar PRIMARY KEY (sim_codigo)
);

/* Products and their presentations */

CREATE TABLE produto (
    pro_codigo      INTEGER NOT NULL,
    pro_nome        VARCHAR(100) NOT NULL,
    pro_codigo_lab  INTEGER NOT NULL,
    CONSTRAINT pk_produto PRIMARY KEY (pro_codigo)
);

CREATE TABLE apresentacao (
    apr_codigo_dosavia  INTEGER NOT NULL,
    apr_codigo_pro      INTEGER NOT NULL,
    apr_descricao       VARCHAR(200) NOT NULL,
    CONSTRAINT pk_apresentacao PRIMARY KEY (apr_codigo_dosavia)
);

/* The price list's data beyond the catalogue, read only by the bar-code
   search and the prices of the presentations grid. Absent tables or no
   row in lista_preco: the program shows the catalogue alone; without
   apresentacao_registro and apresentacao_pf (databases made before them)
   the prices are shown without exemption, factory price or sales. */

/* The list the data came from: its file and, when its notes give one,
   the date of its edition. One row. */
CREATE TABLE lista_preco (
    lis_arquivo  VARCHAR(255) NOT NULL,
    lis_edicao   DATE
);

/* The PMC columns of the list: the ICMS rate as written ("17,5") and
   as a number; ali_alc 1 for the free-trade-area variant (ALC). */
CREATE TABLE lista_aliquota (
    ali_codigo   INTEGER NOT NULL,
    ali_texto    VARCHAR(10) NOT NULL,
    ali_valor    NUMERIC(5,2) NOT NULL,
    ali_alc      INTEGER NOT NULL,
    CONSTRAINT pk_lista_aliquota PRIMARY KEY (ali_codigo)
);

/* Every real bar code of a presentation, numbered from 1 in ean_ordem, as
   written and as a number, so that the same GTIN written with 8, 12, 13
   or 14 digits is one key. */
CREATE TABLE apresentacao_ean (
    ean_codigo_apr  INTEGER NOT NULL,
    ean_ordem       INTEGER NOT NULL,
    ean_codigo      BIGINT NOT NULL,
    ean_texto       VARCHAR(14) NOT NULL,
    CONSTRAINT pk_apresentacao_ean PRIMARY KEY (ean_codigo_apr, ean_ordem)
);

/* Maximum consumer price of a presentation per PMC column. */
CREATE TABLE apresentacao_preco (
    pre_codigo_apr  INTEGER NOT NULL,
    pre_codigo_ali  INTEGER NOT NULL,
    pre_pmc         NUMERIC(15,2) NOT NULL,
    CONSTRAINT pk_apresentacao_preco PRIMARY KEY (pre_codigo_apr, pre_codigo_ali)
);

/* Prescription class ("tarja") as written and the hospital-only flag. */
CREATE TABLE apresentacao_tarja (
    tar_codigo_apr    INTEGER NOT NULL,
    tar_tarja         VARCHAR(60),
    tar_hospitalar    INTEGER NOT NULL,
    CONSTRAINT pk_apresentacao_tarja PRIMARY KEY (tar_codigo_apr)
);

/* What the list tells of a presentation beyond its class and prices:
   its registration (13 digits) and GGREM (15 digits, the list's own key
   of a presentation) codes, NULL when the list gives none; whether its
   prices are exempt from ICMS (the list marks them with an asterisk);
   and, when the list's COMERCIALIZACAO column says it was not sold, that
   column's year (NULL otherwise). */
CREATE TABLE apresentacao_registro (
    reg_codigo_apr      INTEGER NOT NULL,
    reg_registro        VARCHAR(13),
    reg_ggrem           VARCHAR(15),
    reg_isento_icms     INTEGER NOT NULL,
    reg_nao_comerc_ano  INTEGER,
    CONSTRAINT pk_apresentacao_registro PRIMARY KEY (reg_codigo_apr)
);

/* Factory price (PF) of a presentation, kept under the PMC column of the
   same rate (a hospital-only presentation has a PF and no PMC). */
CREATE TABLE apresentacao_pf (
    pf_codigo_apr  INTEGER NOT NULL,
    pf_codigo_ali  INTEGER NOT NULL,
    pf_valor       NUMERIC(15,2) NOT NULL,
    CONSTRAINT pk_apresentacao_pf PRIMARY KEY (pf_codigo_apr, pf_codigo_ali)
);

/* Regulatory type of a product (Novo, Referência, Genérico, ...). */
CREATE TABLE produto_tipo (
    pti_codigo_pro  INTEGER NOT NULL,
    pti_tipo        VARCHAR(60) NOT NULL,
    CONSTRAINT pk_produto_tipo PRIMARY KEY (pti_codigo_pro)
);

/* Link tables: the primary key serves lookups by product, the extra
   index lookups from the other side (the drill-downs). */

CREATE TABLE produto_sal (
    psa_codigo_pro  INTEGER NOT NULL,
    psa_codigo_sal  INTEGER NOT NULL,
    CONSTRAINT pk_produto_sal PRIMARY KEY (psa_codigo_pro, psa_codigo_sal)
);

CREATE TABLE produto_patologia (
    prp_codigo_pro  INTEGER NOT NULL,
    prp_codigo_pat  INTEGER NOT NULL,
    CONSTRAINT pk_produto_patologia PRIMARY KEY (prp_codigo_pro, prp_codigo_pat)
);

CREATE TABLE produto_subgrupo (
    psu_codigo_pro  INTEGER NOT NULL,
    psu_codigo_gat  INTEGER NOT NULL,
    psu_codigo_sat  INTEGER NOT NULL,
    CONSTRAINT pk_produto_subgrupo PRIMARY KEY (psu_codigo_pro, psu_codigo_gat, psu_codigo_sat)
);

CREATE TABLE produto_similar (
    psi_codigo_pro  INTEGER NOT NULL,
    psi_codigo_sim  INTEGER NOT NULL,
    CONSTRAINT pk_produto_similar PRIMARY KEY (psi_codigo_pro, psi_codigo_sim)
);

/* Name order of every list and the other side of each link (the foreign
   key already indexes pvt_codigo_rel). ix_produto_lab finds a laboratory's
   products; the program writes its join to the laboratory as
   "pro_codigo_lab + 0", so that the product list still walks
   ix_produto_nome and its first rows come at once, instead of being sorted
   whole after a join through this index. */

CREATE INDEX ix_produto_nome ON produto (pro_nome);
CREATE INDEX ix_produto_lab ON produto (pro_codigo_lab);
CREATE INDEX ix_apresentacao_pro ON apresentacao (apr_codigo_pro, apr_descricao);
CREATE INDEX ix_laboratorio_nome ON laboratorio (lab_nome);
CREATE INDEX ix_sal_nome ON sal (sal_nome);
CREATE INDEX ix_patologia_descricao ON patologia (pat_descricao);
CREATE INDEX ix_grupo_nome ON grupo_acao_terapeutica (gat_nome);
CREATE INDEX ix_subgrupo_nome ON subgrupo_acao_terapeutica (sat_codigo_gat, sat_nome);
CREATE INDEX ix_similar_nome ON "SIMILAR" (sim_nome);
CREATE INDEX ix_produto_sal_sal ON produto_sal (psa_codigo_sal);
CREATE INDEX ix_produto_patologia_pat ON produto_patologia (prp_codigo_pat);
CREATE INDEX ix_produto_subgrupo_sub ON produto_subgrupo (psu_codigo_gat, psu_codigo_sat);
CREATE INDEX ix_produto_similar_sim ON produto_similar (psi_codigo_sim);
CREATE INDEX ix_apresentacao_ean ON apresentacao_ean (ean_codigo);
CREATE INDEX ix_apresentacao_ggrem ON apresentacao_registro (reg_ggrem);
CREATE INDEX ix_apresentacao_registro ON apresentacao_registro (reg_registro);

COMMIT;

SET TERM ^ ;

/* One row for an existing product, none for an unknown code. Missing
   laboratory, subgroups or ingredients give NULL texts and QuantSal 0.
   The lists are ordered by name; a list too long for its column ends
   in "..." instead of failing. */
CREATE PROCEDURE detalhes_produto (codigo_produto INTEGER)
RETURNS (
    produto      VARCHAR(100),
    laboratorio  VARCHAR(100),
    subgrupos    VARCHAR(2000),
    sal          VARCHAR(2000),
    quantsal     INTEGER
)
AS
DECLARE VARIABLE nome VARCHAR(100);
DECLARE VARIABLE achou SMALLINT = 0;
DECLARE VARIABLE cheio SMALLINT;
BEGIN
    FOR SELECT p.pro_nome, l.lab_nome
        FROM produto p
        LEFT JOIN laboratorio l ON l.lab_codigo = p.pro_codigo_lab
        WHERE p.pro_codigo = :codigo_produto
        INTO :produto, :laboratorio
    DO
        achou = 1;
    IF (achou = 0) THEN
        EXIT;

    subgrupos = NULL;
    FOR SELECT s.sat_nome
        FROM produto_subgrupo ps
        JOIN subgrupo_acao_terapeutica s
          ON s.sat_codigo_gat = ps.psu_codigo_gat AND s.sat_codigo = ps.psu_codigo_sat
        WHERE ps.psu_codigo_pro = :codigo_produto
        ORDER BY s.sat_nome
        INTO :nome
    DO BEGIN
        IF (subgrupos IS NULL) THEN
            subgrupos = nome;
        ELSE IF (CHAR_LENGTH(subgrupos) + 2 + CHAR_LENGTH(nome) <= 1996) THEN
            subgrupos = subgrupos || ', ' || nome;
        ELSE BEGIN
            subgrupos = subgrupos || '...';
            LEAVE;
        END
    END

    sal = NULL;
    quantsal = 0;
    cheio = 0;
    FOR SELECT s.sal_nome
        FROM produto_sal ps
        JOIN sal s ON s.sal_codigo = ps.psa_codigo_sal
        WHERE ps.psa_codigo_pro = :codigo_produto
        ORDER BY s.sal_nome
        INTO :nome
    DO BEGIN
        quantsal = quantsal + 1;
        IF (sal IS NULL) THEN
            sal = nome;
        ELSE IF (CHAR_LENGTH(sal) + 3 + CHAR_LENGTH(nome) <= 1996) THEN
            sal = sal || ' + ' || nome;
        ELSE IF (cheio = 0) THEN BEGIN
            sal = sal || '...';
            cheio = 1;
        END
    END

    SUSPEND;
END^

/* Pathologies related to the given one, in either direction of a pair. */
CREATE PROCEDURE pat_ver_tambem (codigo_patologia INTEGER)
RETURNS (pat_codigo INTEGER)
AS
BEGIN
    FOR SELECT pvt_codigo_rel FROM patologia_ver_tambem
        WHERE pvt_codigo_pat = :codigo_patologia
        UNION
        SELECT pvt_codigo_pat FROM patologia_ver_tambem
        WHERE pvt_codigo_rel = :codigo_patologia
        INTO :pat_codigo
    DO
        SUSPEND;
END^

SET TERM ; ^

COMMIT;

/* Equivalent presentations: the same active ingredients, strength and
   pharmaceutical form, read from the list's texts when the database is
   built. eqg_descricao names them for the clerk ("DIPIRONA SÓDICA 500 MG,
   COM"). A presentation whose strength or form was not read has no row.
   eqv_conteudo is the pack's count of units, or its mL or g (eqv_unidade
   "un", "mL", "g"), NULL both when the pack was not read. Absent tables
   (databases made before them): no equivalents. */
CREATE TABLE equivalencia (
    eqg_codigo     INTEGER NOT NULL,
    eqg_descricao  VARCHAR(1000) NOT NULL,
    CONSTRAINT pk_equivalencia PRIMARY KEY (eqg_codigo)
);

CREATE TABLE apresentacao_equivalencia (
    eqv_codigo_apr  INTEGER NOT NULL,
    eqv_codigo_eqg  INTEGER NOT NULL,
    eqv_conteudo    NUMERIC(15,2),
    eqv_unidade     VARCHAR(3),
    CONSTRAINT pk_apresentacao_equivalencia PRIMARY KEY (eqv_codigo_apr)
);

CREATE INDEX ix_apresentacao_equivalencia ON apresentacao_equivalencia (eqv_codigo_eqg);

COMMIT;

/* The word index of the search by any word: every word of a product's
   name, of its active ingredients' names and of its laboratory's name,
   folded to upper case without accents (a word is a run of letters and
   digits, at most 40 kept), once per product. Filled by monta_palavras
   once the catalogue is loaded. Without this table (databases made
   before it) the program searches by the first letters alone. */
CREATE TABLE produto_palavra (
    ppa_palavra     VARCHAR(40) CHARACTER SET WIN1252 NOT NULL COLLATE WIN1252,
    ppa_codigo_pro  INTEGER NOT NULL,
    CONSTRAINT pk_produto_palavra PRIMARY KEY (ppa_palavra, ppa_codigo_pro)
);

CREATE INDEX ix_produto_palavra_pro ON produto_palavra (ppa_codigo_pro, ppa_palavra);

COMMIT;

SET TERM ^ ;

/* The words of a text, folded as the program folds what is typed: the
   Windows-1252 bytes upper-cased, then the accented capitals taken to
   their base letter (Ç is C, Ÿ is Y); any other byte separates words. */
CREATE PROCEDURE palavras_texto (texto VARCHAR(200))
RETURNS (palavra VARCHAR(40) CHARACTER SET WIN1252 COLLATE WIN1252)
AS
DECLARE VARIABLE i INTEGER = 1;
DECLARE VARIABLE n INTEGER;
DECLARE VARIABLE b INTEGER;
BEGIN
    n = COALESCE(CHAR_LENGTH(texto), 0);
    palavra = '';
    WHILE (i <= n + 1) DO BEGIN
        b = 32;
        IF (i <= n) THEN
            b = ASCII_VAL(SUBSTRING(texto FROM i FOR 1));
        IF (b BETWEEN 97 AND 122 OR (b BETWEEN 224 AND 254 AND b <> 247)) THEN
            b = b - 32;
        ELSE IF (b = 255) THEN
            b = 159;
        ELSE IF (b IN (154, 156, 158)) THEN
            b = b - 16;
        IF (b BETWEEN 192 AND 197) THEN
            b = 65;
        ELSE IF (b = 199) THEN
            b = 67;
        ELSE IF (b BETWEEN 200 AND 203) THEN
            b = 69;
        ELSE IF (b BETWEEN 204 AND 207) THEN
            b = 73;
        ELSE IF (b = 209) THEN
            b = 78;
        ELSE IF (b BETWEEN 210 AND 214 OR b = 216) THEN
            b = 79;
        ELSE IF (b BETWEEN 217 AND 220) THEN
            b = 85;
        ELSE IF (b IN (159, 221)) THEN
            b = 89;
        ELSE IF (b = 138) THEN
            b = 83;
        ELSE IF (b = 142) THEN
            b = 90;
        IF (b BETWEEN 48 AND 57 OR b BETWEEN 65 AND 90 OR b IN (131, 140, 170, 181, 186, 198, 208, 222, 223)) THEN
        BEGIN
            IF (CHAR_LENGTH(palavra) < 40) THEN
                palavra = palavra || ASCII_CHAR(b);
        END
        ELSE IF (palavra <> '') THEN BEGIN
            SUSPEND;
            palavra = '';
        END
        i = i + 1;
    END
END^

/* Fills produto_palavra from the catalogue as loaded. */
CREATE PROCEDURE monta_palavras
AS
DECLARE VARIABLE codigo INTEGER;
DECLARE VARIABLE nome VARCHAR(200);
DECLARE VARIABLE palavra VARCHAR(40) CHARACTER SET WIN1252 COLLATE WIN1252;
BEGIN
    DELETE FROM produto_palavra;
    FOR SELECT pro_codigo, pro_nome FROM produto INTO :codigo, :nome DO
        FOR SELECT DISTINCT palavra FROM palavras_texto(:nome) INTO :palavra DO
            INSERT INTO produto_palavra (ppa_palavra, ppa_codigo_pro) VALUES (:palavra, :codigo);
    FOR SELECT sal_codigo, sal_nome FROM sal INTO :codigo, :nome DO
        FOR SELECT DISTINCT palavra FROM palavras_texto(:nome) INTO :palavra DO
            INSERT INTO produto_palavra (ppa_palavra, ppa_codigo_pro)
                SELECT :palavra, ps.psa_codigo_pro FROM produto_sal ps
                WHERE ps.psa_codigo_sal = :codigo AND NOT EXISTS (
                    SELECT 1 FROM produto_palavra pp
                    WHERE pp.ppa_palavra = :palavra AND pp.ppa_codigo_pro = ps.psa_codigo_pro);
    FOR SELECT lab_codigo, lab_nome FROM laboratorio INTO :codigo, :nome DO
        FOR SELECT DISTINCT palavra FROM palavras_texto(:nome) INTO :palavra DO
            INSERT INTO produto_palavra (ppa_palavra, ppa_codigo_pro)
                SELECT :palavra, p.pro_codigo FROM produto p
                WHERE p.pro_codigo_lab = :codigo AND NOT EXISTS (
                    SELECT 1 FROM produto_palavra pp
                    WHERE pp.ppa_palavra = :palavra AND pp.ppa_codigo_pro = p.pro_codigo);
END^

SET TERM ; ^

COMMIT;
